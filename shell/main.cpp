#include "shell/run.hpp"

int main() { tamblin::run(); }
