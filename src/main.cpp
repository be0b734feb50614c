/*
 * Passes the command line to `quarn::run`, whose result becomes the exit status.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return quarn::run(argc, argv); }
