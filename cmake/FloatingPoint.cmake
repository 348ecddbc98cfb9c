# The neural engine's results are defined to the bit: no fused multiply-add (GCC contracts
# a * b + c into FMA on FMA-capable targets otherwise), no fast-math, plain x86-64 baseline.
# Applied everywhere so that test references and the engine are compiled under the same rules.
add_compile_options(-ffp-contract=off -fno-fast-math)
