// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/ending.h"
#include "host/front_ends.h"
#include "host/modules.h"
#include "host/settings.h"
#include "pc/machine.h"

namespace host {

int run_on_machine(ProgramEntry entry, int argc, char** argv, char** envp) {
    // First, so that a library started later (SDL) leaves them to us.
    catch_end_signals();
    Settings settings;
    std::string error;
    if (!read_settings(std::getenv("QUELO_DISPLAY"), std::getenv("QUELO_ADAPTER"),
                       std::getenv("QUELO_KEYS"), settings, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }

    // The window's and the terminal's modules are loaded only once chosen.
    const FrontEndModule* module = nullptr;
    auto load = [&](const char* name) {
        module = load_front_end_module(name, &error);
        return module != nullptr;
    };
    bool automatic = settings.display == Settings::Display::automatic;
    if (automatic || settings.display == Settings::Display::window) {
        // The display servers asked without loading anything; then the
        // window's modules in turn, which may still be refused (no authority
        // to draw, say): the terminal or none then, for the default.
        for (const std::string& name : window_modules(window_environment())) {
            if (!load(name.c_str())) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 2;
            }
            if (module->available()) break;
            module = nullptr;
        }
        if (automatic)
            settings.display = choose_display(module != nullptr, isatty(STDOUT_FILENO) != 0);
    }
    if (settings.display == Settings::Display::window && module == nullptr) {
        std::fprintf(stderr, "QUELO_DISPLAY: no display server answers for the window\n");
        return 2;
    }
    if (settings.display == Settings::Display::terminal) {
        if (!load("terminal")) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        if (!module->available()) {
            std::fprintf(stderr, "QUELO_DISPLAY: no terminal to draw in\n");
            return 2;
        }
    }

    pc::BootOptions options;
    options.adapter = settings.adapter;
    options.virtual_clock = !real_clock(settings.display);
    // Names and text reach the DOS side in code page 932, as a Japanese DOS holds them.
    int environment_count = 0;
    while (envp != nullptr && envp[environment_count] != nullptr) ++environment_count;
    options.environment = dos_strings(environment_count, envp);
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
    pc::FrontEnd* shown = nullptr;  // the module's front end
    pc::FrontEnd* chosen = nullptr;
    if (settings.display == Settings::Display::png) {
        png = std::make_unique<PngFrontEnd>(settings.png_directory);
        chosen = png.get();
    } else if (module != nullptr) {
        shown = module->create();
        chosen = shown;
    } else {
        none = std::make_unique<NoneFrontEnd>();
        chosen = none.get();
    }
    EndingFrontEnd ending(chosen);
    pc::attach(&ending);

    std::vector<std::string> arguments = dos_strings(argc, argv);
    std::vector<char*> dos_argv;
    for (std::string& a : arguments) dos_argv.push_back(a.data());
    dos_argv.push_back(nullptr);
    int status = entry(argc, dos_argv.data());

    if (none) none->finish();
    if (png) png->finish();
    // A front end that failed on the way (its display server gone) fails the run.
    if (shown != nullptr && !module->finish(shown) && status == 0) status = 1;
    pc::attach(nullptr);
    if (shown != nullptr) module->destroy(shown);
    std::fflush(stdout);
    return status;
}

int program_main(const char* name, const char* usage, ProgramEntry entry, int argc, char** argv,
                 char** envp) {
    switch (read_command_line(argc, argv).action) {
        case CommandLine::Action::help:
            return print_help(usage);
        case CommandLine::Action::version:
            return print_version(name);
        case CommandLine::Action::run:
            break;
    }
    int status = run_on_machine(entry, argc, argv, envp);
    end_by_signal();  // the front end is gone, its text written
    return status;
}

}  // namespace host
