// Stands in for the player framework module, so that plug-ins find the player's folder.
extern "C" __attribute__((visibility("default"))) int RVPFrameworkVersion() {
    return 1;
}
