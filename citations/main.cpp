#include "citations/citations.hpp"

int main(int argc, char** argv) {
    return citations_main(argc, argv);
}
