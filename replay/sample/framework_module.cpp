// The player framework's module as the replay host carries it: the plug-ins look for the
// player's resources in its folder.
extern "C" __attribute__((visibility("default"))) int RVPFrameworkVersion() {
    return 1;
}
