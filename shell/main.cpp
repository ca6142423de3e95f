// lmx entry point (the toolkit and the main menu plug in here).
int main() { return 0; }
