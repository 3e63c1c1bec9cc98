#include "linkaudit/linkaudit.hpp"

int main(int argc, char** argv) {
    return linkaudit_main(argc, argv);
}
