// Builds without a desktop back end.
#include "../backend.h"

std::unique_ptr<Backend> CreateDesktopBackend(std::string* whyNot) {
    if (whyNot) *whyNot = "this build has no display back end";
    return nullptr;
}
