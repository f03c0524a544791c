// The files one command-line run reads and writes, and the check, made before
// anything is written, that no file it writes is another file of the run.
#pragma once

#include <string>
#include <vector>

struct RunFile {
    enum class Use {
        Read,     // a picture, stream or data file
        Written,  // a stream or preview the run makes
        Updated,  // the image: read, then replaced
    };
    Use use;
    // How a message names the file, for example "the picture 'a/logo.bmp'".
    std::string description;
    // The path the run opens it by.
    std::string path;
};

// The usage error when a file the run writes is, after following links, the
// same file as another file of the run (compared by device and inode, or,
// for files that do not exist yet, by their canonical path), naming both;
// empty when there is none. A file written may exist already, as long as it
// is nothing else of this run.
std::string FindFileClash(const std::vector<RunFile>& files);
