// The unit that makes the tests' precompiled header (cmake/TarnelModule.cmake);
// it compiles to nothing.
