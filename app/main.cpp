/*
 * Passes the arguments to runProgram and returns its result as exit code.
 */
#include "app/startup.h"

int main(int argc, char** argv) {
    return varnoli::runProgram(argc, argv);
}
