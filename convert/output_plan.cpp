// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/output_plan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <unordered_map>

#include "picture/format.h"
#include "picture/picture.h"

namespace convert {
namespace {

// The file an input stands for: the archive's own file for a member.
std::string file_of(const Input& input) {
    if (!input.archive) return input.path;
    return input.path.substr(0, input.path.size() - input.member_path.size() - 1);
}

bool begins_with_signature(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    uint8_t head[picture::format::signature_bytes];
    const ssize_t n = read(fd, head, sizeof head);
    close(fd);
    return n == ssize_t(sizeof head) && picture::identify(head, sizeof head, nullptr);
}

bool has_entry(const std::string& directory, const std::string& name) {
    DIR* d = opendir(directory.c_str());
    if (!d) return true;  // nothing to tell it by: taken as there
    bool found = false;
    while (dirent* entry = readdir(d))
        if (name == entry->d_name) {
            found = true;
            break;
        }
    closedir(d);
    return found;
}

}  // namespace

std::string fold_case(const std::string& path) {
    std::string folded = path;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return folded;
}

bool reached_by_other_spelling(const std::string& path, size_t same) {
    const size_t slash = same == 0 ? std::string::npos : path.rfind('/', same - 1);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t end = std::min(path.find('/', same), path.size());
    const std::string prefix = path.substr(0, end);
    struct stat info;
    if (lstat(prefix.c_str(), &info) != 0) return false;
    const std::string parent = start == 0 ? "." : start == 1 ? "/" : path.substr(0, start - 1);
    return !has_entry(parent, path.substr(start, end - start));
}

OutputPlan::OutputPlan(const std::vector<Input>& inputs, const std::string& out_dir,
                       std::string (*name_of)(const std::string&), std::string kind)
    : inputs_(inputs),
      kind_(std::move(kind)),
      outputs_(inputs.size()),
      same_as_(inputs.size(), -1),
      case_of_(inputs.size()),
      finished_(inputs.size(), 0) {
    std::unordered_map<std::string, size_t> exact;
    std::unordered_map<std::string, std::vector<size_t>> folded;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Input& input = inputs[i];
        outputs_[i] = input.path == "-" ? "-" : output_path(input, out_dir, name_of);
        if (input.path != "-" && input.error.empty()) {
            // The file, and the link that names it when it is one.
            struct stat info;
            const Guarded guard{i, !input.named && !input.archive};
            if (stat(file_of(input).c_str(), &info) == 0)
                guarded_.emplace(std::make_pair(info.st_dev, info.st_ino), guard);
            if (lstat(file_of(input).c_str(), &info) == 0 && S_ISLNK(info.st_mode))
                guarded_.emplace(std::make_pair(info.st_dev, info.st_ino), guard);
        }
        if (outputs_[i] == "-") continue;
        const auto [at, fresh] = exact.emplace(outputs_[i], i);
        if (!fresh) {
            same_as_[i] = long(at->second);
            continue;
        }
        std::vector<size_t>& spellings = folded[fold_case(outputs_[i])];
        case_of_[i] = spellings;
        spellings.push_back(i);
    }
}

std::string OutputPlan::conflict(size_t i) const {
    if (same_as_[i] < 0) return {};
    return outputs_[i] + " is also the " + kind_ + " of " + inputs_[size_t(same_as_[i])].path;
}

std::string OutputPlan::case_conflict(size_t i) {
    for (const size_t j : case_of_[i]) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return finished_[j] != 0; });
        }
        const std::string& mine = outputs_[i];
        const std::string& theirs = outputs_[j];
        size_t same = 0;
        while (same < mine.size() && mine[same] == theirs[same]) ++same;
        if (reached_by_other_spelling(mine, same))
            return mine + " is " + theirs + ", the " + kind_ + " of " + inputs_[j].path +
                   ", in a folder that does not tell upper and lower case apart";
    }
    return {};
}

std::string OutputPlan::input_at_output(size_t i) const {
    struct stat info;
    if (outputs_[i] == "-" || lstat(outputs_[i].c_str(), &info) != 0) return {};
    const auto found = guarded_.find(std::make_pair(info.st_dev, info.st_ino));
    if (found == guarded_.end()) return {};
    if (found->second.picture_only && !begins_with_signature(outputs_[i])) return {};
    const std::string& other = inputs_[found->second.input].path;
    return outputs_[i] + (other == outputs_[i] ? "" : " (" + other + ")") +
           " is an input of this run, not replaced";
}

void OutputPlan::finished(size_t i) {
    std::lock_guard lock(mutex_);
    finished_[i] = 1;
    changed_.notify_all();
}

}  // namespace convert
