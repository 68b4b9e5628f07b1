/*
 * Hands the command line and start-up routine to the platform.
 */
#include "platform/Application.h"
#include "saver/modScreenSaver.h"

int main(int argc, char** argv) { return platform::Run(argc, argv, saver::modScreenSaver::Main); }
