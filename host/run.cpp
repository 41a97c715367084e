#include "host/run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/front_ends.h"
#include "host/settings.h"
#include "pc/machine.h"

namespace host {

int run_on_machine(ProgramEntry entry, int argc, char** argv, char** envp) {
    Settings settings;
    std::string error;
    if (!read_settings(std::getenv("QUELO_DISPLAY"), std::getenv("QUELO_ADAPTER"),
                       std::getenv("QUELO_KEYS"), settings, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }

    pc::BootOptions options;
    options.adapter = settings.adapter;
    options.virtual_clock = true;  // no front end shows the screen in real time yet
    for (char** e = envp; e != nullptr && *e != nullptr; ++e) options.environment.emplace_back(*e);
    if (!pc::boot(options, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (!settings.keys.empty() && !pc::load_key_script(settings.keys, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }

    std::unique_ptr<NoneFrontEnd> none;
    std::unique_ptr<PngFrontEnd> png;
    if (settings.display == Settings::Display::png) {
        png = std::make_unique<PngFrontEnd>(settings.png_directory);
        pc::attach(png.get());
    } else {
        none = std::make_unique<NoneFrontEnd>();
        pc::attach(none.get());
    }

    int status = entry(argc, argv);

    if (png) png->finish();
    pc::attach(nullptr);
    std::fflush(stdout);
    return status;
}

}  // namespace host
