/*
 * Passes the command line to linkaudit_main, whose result becomes the process's exit status.
 */
#include "linkaudit/linkaudit.hpp"

int main(int argc, char** argv) {
    return pellux::linkaudit::linkaudit_main(argc, argv);
}
