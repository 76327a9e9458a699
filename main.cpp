/*
 * Hands the whole process to velumoMain and returns its exit code.
 */
#include "shell/AppMain.h"

int main(int argc, char** argv)
{
    return velumoMain(argc, argv);
}
