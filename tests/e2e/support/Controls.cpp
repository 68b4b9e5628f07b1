/*
 * Both routes run a command and parse the text it prints, one control or window to a line,
 * skipping lines of another shape. FormLayout::Of checks the helper's exit status and leaves
 * either a filled map or a problem text, which Loaded goes by. NativeChildPlaces has no such
 * report: a window that xwininfo cannot read gives an empty list.
 */
#include "tests/e2e/support/Controls.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/e2e/support/Files.h"
#include "tests/e2e/support/Process.h"

namespace e2e {

FormLayout FormLayout::Of(const std::string& form, int dpi) {
    FormLayout layout;
    const std::string folder = MakeTempDir();
    const std::string config = folder + "/screen.json";
    // Has to be on disk before the helper starts, since Qt reads it while starting up. A dpi of
    // 144 over the base of 96 is a ratio of 1.5, with dpr kept at 1.
    WriteFile(config, "{ \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": 2048, \"height\": 1536, "
                      "\"logicalDpi\": " + std::to_string(dpi) + ", \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n");
    // An empty drive of its own: loading the form reads no settings of the user's.
    const Outcome outcome = RunToEnd(BinDir() + "/quorvane_control_places", {form},
                                     {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config},
                                      {"QUORVANE_DRIVE_C", folder}},
                                     30);
    // A helper that could not be started or was still running after 30 seconds has status -1, so
    // it ends here too.
    if (outcome.status != 0) {
        layout.problem_ = "quorvane_control_places " + form + " ended with " + std::to_string(outcome.status) + ": " +
                          outcome.standardError;
        return layout;
    }
    std::istringstream lines(outcome.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        Rect place;
        // A line counts with a name free of spaces and four whole numbers after it. If a name
        // comes twice, the later place wins.
        if (words >> name >> place.left >> place.top >> place.width >> place.height) layout.controls_[name] = place;
    }
    if (layout.controls_.empty()) layout.problem_ = "quorvane_control_places " + form + " told no controls";
    return layout;
}

std::optional<Rect> FormLayout::Find(const std::string& control) const {
    const auto it = controls_.find(control);
    if (it == controls_.end()) return std::nullopt;
    return it->second;
}

std::vector<Rect> NativeChildPlaces(const std::string& window) {
    // Lines of the tree such as
    //   0x60001f "Quorvane": ("Quorvane" "Quorvane")  65x25+296+48  +625+355
    // the size, the place in the parent, and the place on the screen.
    const std::string tree = Sh("xwininfo -tree -id " + window + " 2>/dev/null");
    int originX = 0, originY = 0;
    {
        const std::string info = Sh("xwininfo -id " + window + " 2>/dev/null");
        const auto field = [&](const std::string& label) {
            const auto at = info.find(label);
            return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + label.size());
        };
        originX = field("Absolute upper-left X:");
        originY = field("Absolute upper-left Y:");
    }
    std::vector<Rect> places;
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        // Two spaces before the id mark the indented window lines; the heading lines have one
        // space there.
        if (line.find("  0x") == std::string::npos) continue;
        const auto plus = line.rfind("  +");
        if (plus == std::string::npos) continue;
        // The size and place in the parent come before the place on the screen.
        const auto sizeAt = line.rfind(' ', plus - 1);
        int width = 0, height = 0, inX = 0, inY = 0, screenX = 0, screenY = 0;
        // Each %d takes the plus sign as part of its number, so the sample line above gives 65,
        // 25, 296, 48, 625 and 355.
        if (std::sscanf(line.c_str() + sizeAt + 1, "%dx%d%d%d %d%d", &width, &height, &inX, &inY, &screenX,
                        &screenY) != 6)
            continue;
        // The place on the screen is used because the tree also lists deeper windows, whose place
        // in the parent is not relative to this window. With the origin at 600,300, a child at
        // 625,355 is at 25,55.
        places.push_back({screenX - originX, screenY - originY, width, height});
    }
    return places;
}

}  // namespace e2e
