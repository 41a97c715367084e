// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/batch.h"

#include <unistd.h>

#include <new>

#include "convert/output_file.h"
#include "convert/output_plan.h"

namespace convert {
namespace {

// A job's own failure to allocate is its file's error, and the run goes
// on.
template <typename Work>
Outcome guarded(const Input& input, Work work) {
    // Only bad_alloc is turned into an outcome; other exceptions pass through. Unwinding has
    // destroyed the job's local objects before the message is built.
    try {
        return work();
    } catch (const std::bad_alloc&) {
        Outcome outcome;
        outcome.err = message(input.path, not_enough_memory);
        return outcome;
    }
}

// An empty err in the result means the job may go on. output_too is false for --info, whose text
// may well go to a terminal.
Outcome terminal_refusal(const Input& input, bool output_too) {
    // A picture is not typed in, and a PNG not shown as text.
    Outcome outcome;
    if (isatty(0))
        outcome.err = message(input.path, "standard input is a terminal");
    else if (output_too && isatty(1))
        outcome.err = message(input.path, "standard output is a terminal");
    return outcome;
}

}  // namespace

RunReport convert_all(const std::vector<Input>& inputs, const Settings& settings, int jobs,
                      MemoryBudget& budget, bool progress, FILE* err,
                      const EncodeSettings* encode) {
    const bool mag = encode && encode->format == picture::Format::mag;
    // Planned over all the inputs before any job starts. Without encode the names come from
    // png_name, otherwise from mag_name or mki_name by the format.
    OutputPlan plan(inputs, settings.out_dir,
                    !encode ? png_name
                    : mag   ? mag_name
                            : mki_name,
                    !encode ? "PNG"
                    : mag   ? "MAG file"
                            : "MKI file");
    RunReport report = run_all(inputs.size(), jobs, progress, stdout, err, [&](size_t i) {
        const Input& input = inputs[i];
        // The returns inside this lambda leave only the lambda, so a refusal, a failed allocation
        // and a normal end all reach plan.finished below.
        Outcome outcome = guarded(input, [&] {
            if (plan.output(i) == "-") {
                Outcome refused = terminal_refusal(input, true);
                if (!refused.err.empty()) return refused;
            }
            if (encode) return encode_input(input, i, plan, settings, *encode, &budget);
            return convert_input(input, i, plan, settings, &budget);
        });
        plan.finished(i);
        return outcome;
    });
    std::string error;
    // Runs once, after the jobs are over. A failure here belongs to no single input, yet adds one
    // to report.failed, so the run counts as failed even if each file was converted.
    if (!sync_directories(&error)) {
        std::fprintf(err, "quelo-convert: cannot flush to the disk: %s\n", error.c_str());
        ++report.failed;
    }
    return report;
}

RunReport describe_all(const std::vector<Input>& inputs, int jobs, MemoryBudget& budget, FILE* out,
                       FILE* err) {
    // No files are written, so there is neither an output plan nor a flush of directories;
    // progress is off.
    return run_all(
        inputs.size(), jobs, false, out, err,
        [&](size_t i) {
            return guarded(inputs[i], [&] {
                if (inputs[i].path == "-") {
                    Outcome refused = terminal_refusal(inputs[i], false);
                    if (!refused.err.empty()) return refused;
                }
                return describe_input(inputs[i], &budget);
            });
        },
        "\n");
}

}  // namespace convert
