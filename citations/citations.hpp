// pellux-citations: lists the references of CSDB objects and the files they point at.
#pragma once

// Runs pellux-citations with the given command line; returns the exit status: 0, or
// 2 after an unknown option.
int citations_main(int argc, char** argv);
