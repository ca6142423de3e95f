// flim entry point (the importer plugs in here).
int main() { return 0; }
