#pragma once

// The whole application: command line, settings, window, launch.
int velumoMain(int argc, char** argv);
