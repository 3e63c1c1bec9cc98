/*
 * Hands the command line to the lister, whose result becomes the exit status.
 */
#include "citations/citations.hpp"

int main(int argc, char** argv) {
    return pellux::citations::citations_main(argc, argv);
}
