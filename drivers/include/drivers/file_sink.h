// A shape writer's bytes going to a file that replaces its name only once complete.
#pragma once

#include "host/replacing_file.h"
#include "shapetools/writer.h"

namespace cli {

class ReplacingFileSink : public shape::ByteSink {
public:
    explicit ReplacingFileSink(host::ReplacingFile& file) : file_(file) {}
    int write(shape::ByteSpan bytes) override { return file_.write(bytes); }
    int write_at(std::int64_t pos, shape::ByteSpan bytes) override { return file_.write_at(pos, bytes); }

private:
    host::ReplacingFile& file_;
};

}  // namespace cli
