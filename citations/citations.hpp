// pellux-citations: lists the references of CSDB objects and the files they point at.
#pragma once

// Runs pellux-citations with the given command line; returns the exit status (always 0).
int citations_main(int argc, char** argv);
