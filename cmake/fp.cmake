# Floating-point results are the runtime's, operation by operation, on every target and in
# every build (the fuzz build too): no fused multiply-add (the default on aarch64) where the
# runtime rounds twice. Included by every CMake project of the tree; no source repeats it.
add_compile_options(-ffp-contract=off)
