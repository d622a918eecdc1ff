#pragma once
// `korvid` with no arguments: the workspace window.

namespace korvid {

int runWorkspace(int argc, char** argv);

} // namespace korvid
