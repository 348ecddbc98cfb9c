#pragma once

// The network step for one vector instruction set, given as an Ops type (lane count, loads, arithmetic,
// compares, selects, the float/int conversions). Each lane carries exactly the scalar arithmetic: the
// sums run over the sources in order, one broadcast source times one row of unit weights at a time,
// and the activations are the scalar ones evaluated per lane with both limit tests and a select.
//
// Included by one translation unit per instruction set. Everything here has internal linkage, so each
// unit keeps its own copy compiled with its own flags and the linker can never hand an AVX-512 body
// to the SSE2 path.

#include "../LstmActivations.h"
#include "LstmKernelRegistry.h"

#include <emmintrin.h>

namespace
{
template <class Ops>
struct LstmVectorKernels
{
    using V = typename Ops::V;
    using VI = typename Ops::VI;
    using Mask = typename Ops::Mask;

    static constexpr int units = lstm_shape::hiddenSize;
    static constexpr int chunks = Ops::chunksPerRow; // vectors per 40-unit row
    static constexpr int forgetGate = lstm_shape::forgetGate;
    static constexpr int inputGate = lstm_shape::inputGate;
    static constexpr int outputGate = lstm_shape::outputGate;
    static constexpr int candidateGate = lstm_shape::candidateGate;

    // z = (recurrent sum + bias) + input term for Count gates from First on, into z[gate][chunk]
    // (gate counted from First). The candidate's recurrent sum is kept in its gateValues block.
    template <int N, int First, int Count>
    static inline void preactivations(LstmLayer<N>& layer, const float* x, V* z)
    {
        V sum[Count * chunks];
#pragma GCC unroll 64
        for (int i = 0; i < Count * chunks; ++i)
            sum[i] = Ops::zero();

        for (int j = 0; j < units; ++j)
        {
            const V h = Ops::broadcast(layer.hiddenState[j]);
#pragma GCC unroll 64
            for (int g = 0; g < Count; ++g)
            {
#pragma GCC unroll 64
                for (int c = 0; c < chunks; ++c)
                {
                    const V w = Ops::loadChunk(layer.recurrentWeights[First + g][j], c);
                    sum[g * chunks + c] = Ops::add(sum[g * chunks + c], Ops::mul(w, h));
                }
            }
        }

#pragma GCC unroll 64
        for (int g = 0; g < Count; ++g)
        {
#pragma GCC unroll 64
            for (int c = 0; c < chunks; ++c)
            {
                const int gate = First + g;
                V input;
                if constexpr (N == 1)
                {
                    input = Ops::mul(Ops::loadChunk(layer.inputWeights[gate][0], c), Ops::broadcast(x[0]));
                }
                else
                {
                    input = Ops::zero();
#pragma GCC unroll 4
                    for (int k = 0; k < N; ++k)
                        input = Ops::add(input, Ops::mul(Ops::loadChunk(layer.inputWeights[gate][k], c),
                                                         Ops::broadcast(x[k])));
                }
                const V recurrent = sum[g * chunks + c];
                z[g * chunks + c] =
                    Ops::add(Ops::add(recurrent, Ops::loadChunk(layer.biases[gate], c)), input);
                if (gate == candidateGate)
                    Ops::storeChunk(layer.gateValues[candidateGate], c, recurrent);
            }
        }
    }

    // E(v) per lane for Count vectors, stage by stage so that independent vectors interleave.
    // Lanes outside the limits give values that the callers' selects discard.
    template <int Count>
    static inline void exponential(const V* v, V* e)
    {
        namespace act = lstm_activations;
        VI k[Count];
        V r[Count];
        V p[Count];
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
            k[i] = Ops::roundToInt(Ops::mul(v[i], Ops::broadcast(act::log2e)));
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
        {
            const V kf = Ops::toFloat(k[i]);
            r[i] = Ops::add(Ops::sub(v[i], Ops::mul(kf, Ops::broadcast(act::c1))),
                            Ops::mul(kf, Ops::broadcast(act::c2)));
        }
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
            p[i] = Ops::add(Ops::mul(Ops::broadcast(act::p5), r[i]), Ops::broadcast(act::p4));
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
            p[i] = Ops::add(Ops::mul(p[i], r[i]), Ops::broadcast(act::p3));
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
            p[i] = Ops::add(Ops::mul(p[i], r[i]), Ops::broadcast(act::p2));
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
            p[i] = Ops::add(Ops::mul(p[i], r[i]), Ops::broadcast(act::p1));
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
        {
            const V q = Ops::add(Ops::add(Ops::mul(Ops::mul(r[i], r[i]), p[i]), r[i]), Ops::broadcast(1.0f));
            e[i] = Ops::mul(Ops::powerOfTwo(k[i]), q);
        }
    }

    // The activations over Count vectors run in blocks of Ops::interleave vectors: enough independent
    // chains to hide the latencies, few enough that a block's values stay in registers.
    template <int Count>
    static inline void sigmoid(const V* z, V* out)
    {
        constexpr int block = Count < Ops::interleave ? Count : Ops::interleave;
        sigmoidBlock<block>(z, out);
        if constexpr (Count > block)
            sigmoid<Count - block>(z + block, out + block);
    }

    template <int Count>
    static inline void tanh(const V* z, V* out)
    {
        constexpr int block = Count < Ops::interleave ? Count : Ops::interleave;
        tanhBlock<block>(z, out);
        if constexpr (Count > block)
            tanh<Count - block>(z + block, out + block);
    }

    template <int Count>
    static inline void sigmoidBlock(const V* z, V* out)
    {
        namespace act = lstm_activations;
        V v[Count];
        V e[Count];
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
            v[i] = Ops::negate(z[i]);
        exponential<Count>(v, e);
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
        {
            const V one = Ops::broadcast(1.0f);
            V y = Ops::div(one, Ops::add(e[i], one));
            y = Ops::select(Ops::greaterOrEqual(v[i], Ops::broadcast(act::limit)), Ops::zero(), y);
            out[i] = Ops::select(Ops::lessOrEqual(v[i], Ops::broadcast(-act::limit)), one, y);
        }
    }

    template <int Count>
    static inline void tanhBlock(const V* z, V* out)
    {
        namespace act = lstm_activations;
        V a[Count];
        V m[Count];
        V q[Count];
        V v[Count];
        V e[Count];
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
        {
            a[i] = Ops::absolute(z[i]);
            m[i] = Ops::mul(a[i], a[i]);
            v[i] = Ops::add(a[i], a[i]);
        }
        exponential<Count>(v, e);
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
            q[i] = Ops::add(Ops::mul(Ops::broadcast(act::q1), m[i]), Ops::broadcast(act::q2));
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
            q[i] = Ops::add(Ops::mul(q[i], m[i]), Ops::broadcast(act::q3));
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
            q[i] = Ops::add(Ops::mul(q[i], m[i]), Ops::broadcast(act::q4));
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
            q[i] = Ops::add(Ops::mul(q[i], m[i]), Ops::broadcast(act::q5));
#pragma GCC unroll 64
        for (int i = 0; i < Count; ++i)
        {
            const V one = Ops::broadcast(1.0f);
            const V small = Ops::add(Ops::mul(Ops::mul(q[i], m[i]), a[i]), a[i]);
            const V y = Ops::div(one, Ops::add(e[i], one));
            V large = Ops::sub(one, Ops::add(y, y));
            large = Ops::select(Ops::greaterOrEqual(v[i], Ops::broadcast(act::limit)), one, large);
            const V t = Ops::select(Ops::less(a[i], Ops::broadcast(act::smallBound)), small, large);
            out[i] = Ops::withSignOf(t, z[i]);
        }
    }

    // The cell and hidden state from the activated gates (f, i, o in gateValues) and the candidate.
    template <int N>
    static inline void updateStates(LstmLayer<N>& layer, const V* candidate)
    {
        V cell[chunks];
#pragma GCC unroll 64
        for (int c = 0; c < chunks; ++c)
        {
            const V f = Ops::loadChunk(layer.gateValues[forgetGate], c);
            const V i = Ops::loadChunk(layer.gateValues[inputGate], c);
            cell[c] = Ops::add(Ops::mul(f, Ops::loadChunk(layer.cellState, c)), Ops::mul(candidate[c], i));
            Ops::storeChunk(layer.cellState, c, cell[c]);
        }
        V squashed[chunks];
        tanh<chunks>(cell, squashed);
#pragma GCC unroll 64
        for (int c = 0; c < chunks; ++c)
            Ops::storeChunk(layer.hiddenState, c,
                            Ops::mul(squashed[c], Ops::loadChunk(layer.gateValues[outputGate], c)));
    }

    // The sums of all four gates, Ops::gatesPerPass gates per pass over the hidden values.
    template <int N, int First>
    static inline void allPreactivations(LstmLayer<N>& layer, const float* x, V* z)
    {
        constexpr int count = Ops::gatesPerPass;
        static_assert(lstm_shape::gateCount % count == 0, "gates come in whole passes");
        preactivations<N, First, count>(layer, x, z + First * chunks);
        if constexpr (First + count < lstm_shape::gateCount)
            allPreactivations<N, First + count>(layer, x, z);
    }

    template <int N>
    static void forward(LstmLayer<N>& layer, const float* x)
    {
        V z[4 * chunks];
        allPreactivations<N, 0>(layer, x, z);

        // The three sigmoid gates and the candidate's tanh are independent: evaluated back to back,
        // their blocks overlap in the out-of-order core.
        V activated[4 * chunks];
        sigmoid<3 * chunks>(z, activated);
        tanh<chunks>(z + 3 * chunks, activated + 3 * chunks);
#pragma GCC unroll 64
        for (int g = 0; g < 3; ++g)
        {
#pragma GCC unroll 64
            for (int c = 0; c < chunks; ++c)
                Ops::storeChunk(layer.gateValues[g], c, activated[g * chunks + c]);
        }
        updateStates<N>(layer, activated + 3 * chunks);
    }

    template <int N>
    static void updateCellState(LstmLayer<N>& layer, const float* x)
    {
        V z[chunks];
        preactivations<N, candidateGate, 1>(layer, x, z);
        V candidate[chunks];
        tanh<chunks>(z, candidate);
        updateStates<N>(layer, candidate);
    }

    // The dense output in four lanes: lane l sums h[4k + l] * w[4k + l] over k, then
    // y = ((s1 + s3) + (s0 + s2)) + bias.
    static inline float dense(const DenseLayer& dense, const float* h)
    {
        __m128 lanes = _mm_setzero_ps();
        for (int k = 0; k < units / 4; ++k)
            lanes = _mm_add_ps(lanes, _mm_mul_ps(_mm_load_ps(h + 4 * k), _mm_load_ps(dense.weights + 4 * k)));
        const __m128 pairs = _mm_add_ps(lanes, _mm_movehl_ps(lanes, lanes)); // s0 + s2, s1 + s3
        const __m128 odd = _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 total = _mm_add_ss(_mm_add_ss(odd, pairs), _mm_set_ss(dense.bias));
        return _mm_cvtss_f32(total);
    }

    template <int N>
    static float step(LstmNetwork<N>& network)
    {
        forward<N>(network.layer, network.inputVector);
        return dense(network.dense, network.layer.hiddenState);
    }

    static void activateRow(const float* in, float* sigmoidOut, float* tanhOut)
    {
        V z[chunks];
        V s[chunks];
        V t[chunks];
#pragma GCC unroll 64
        for (int c = 0; c < chunks; ++c)
            z[c] = Ops::loadChunk(in, c);
        sigmoid<chunks>(z, s);
        tanh<chunks>(z, t);
#pragma GCC unroll 64
        for (int c = 0; c < chunks; ++c)
        {
            Ops::storeChunk(sigmoidOut, c, s[c]);
            Ops::storeChunk(tanhOut, c, t[c]);
        }
    }

    static constexpr LstmKernels table(LstmKernelPath path, const char* name)
    {
        return {path,
                name,
                &forward<1>,
                &forward<2>,
                &forward<3>,
                &updateCellState<1>,
                &updateCellState<2>,
                &updateCellState<3>,
                &step<1>,
                &step<2>,
                &step<3>,
                &activateRow};
    }
};
} // namespace
