/*
 * Passes the process arguments to SeisyouProgramMain and returns its exit code.
 */
#include "app/SeisyouMain.h"

int main(int argc, char *argv[])
{
    return SeisyouProgramMain(argc, argv);
}
