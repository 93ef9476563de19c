// Entry point of the setup.
int main() { return 0; }
