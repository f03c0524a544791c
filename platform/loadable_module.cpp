#include "platform/loadable_module.h"

#include <dlfcn.h>

namespace {

// dlerror's text, without the module's path in front when it begins with it
// (the failure names the file already).
std::string LoaderReason(const std::string& path)
{
    const char* text = dlerror();
    std::string reason = text ? text : "cannot be loaded";
    const std::string prefix = path + ": ";
    if (reason.starts_with(prefix))
        reason.erase(0, prefix.size());
    return reason;
}

}  // namespace

Result<void*> LoadModuleEntry(const std::string& path, const std::string& entry)
{
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return Failure{path, LoaderReason(path)};
    dlerror();
    void* address = dlsym(module, entry.c_str());
    if (!address) {
        const Failure failure{path, LoaderReason(path)};
        dlclose(module);
        return failure;
    }
    return address;
}
