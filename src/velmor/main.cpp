// Velmor's entry point: everything happens in run_velmor.
#include "velmor/startup.h"

int main(int argc, char** argv) { return velmor::run_velmor(argc, argv); }
