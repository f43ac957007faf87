/*
 * Hands the process to StartProgram, which never returns to main.
 */
#include "startup.h"

int main(int argc, char** argv) { StartProgram(argc, argv); }
