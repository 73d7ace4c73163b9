/*
 * Control goes straight to run_app; once it returns, main yields 0.
 */
#include "app/run.h"

int main() { tarnel::run_app(); }
