// Built only by the test warnings_are_errors, with the plugin's own warning
// options: the unused variable below must stop the build wherever the test
// command builds.
void PlantedWarning() { int unused = 0; }
