/*
 * Remembers each parameter's last finite value while listening for changes, and writes it back
 * when a NaN or infinity arrives.
 */
#include "FiniteParameterGuard.h"

#include <cmath>

FiniteParameterGuard::~FiniteParameterGuard()
{
    // The parameters must outlive the guard, which still dereferences them here.
    for (auto* parameter : parameters)
        parameter->removeListener(this);
}

void FiniteParameterGuard::watch(juce::AudioProcessor& processor)
{
    jassert(parameters.isEmpty());
    parameters = processor.getParameters();
    lastFiniteValues = std::make_unique<std::atomic<float>[]>(static_cast<size_t>(parameters.size()));
    for (int index = 0; index < parameters.size(); ++index)
    {
        auto* parameter = parameters.getUnchecked(index); // in range: no null for the optimiser to see
        // Stored before the listener is added, so the first callback already finds a value to
        // restore.
        lastFiniteValues[static_cast<size_t>(index)] = parameter->getValue();
        parameter->addListener(this);
    }
}

void FiniteParameterGuard::parameterValueChanged(int parameterIndex, float newValue)
{
    if (!juce::isPositiveAndBelow(parameterIndex, parameters.size()))
        return;
    auto* parameter = parameters.getUnchecked(parameterIndex);
    auto& lastFinite = lastFiniteValues[static_cast<size_t>(parameterIndex)];
    // After 0.5, a NaN puts 0.5 back; setValue() itself calls no listeners, so this does not
    // re-enter.
    if (std::isfinite(newValue))
        lastFinite = parameter->getValue();
    else
        parameter->setValue(lastFinite); // quietly: the listeners after this one see the old value
}
