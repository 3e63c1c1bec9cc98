#pragma once

// Runs the tool with the given command line; returns the exit status.
int linkaudit_main(int argc, char** argv);
