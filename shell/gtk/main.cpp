/*
 * Program entry: passes the command-line arguments on to run_shell.
 */
#include "shell/gtk/shell.h"

// Reaching the end of main returns 0 by the language's rule.
int main(int argc, char** argv) { dovira::run_shell(argc, argv); }
