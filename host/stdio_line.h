// The caller on standard input and output, as Linux boards run their doors.
#pragma once

#include "host/descriptor_line.h"

namespace host {

// End of input or a broken pipe is the caller hanging up. When the caller's
// side is a terminal (a board's pseudo-terminal), it is put in raw mode for
// the run and restored afterwards.
class StdioLine final : public DescriptorLine {
  public:
    StdioLine(int input_fd = 0, int output_fd = 1);
    ~StdioLine() override;
    StdioLine(const StdioLine&) = delete;
    StdioLine& operator=(const StdioLine&) = delete;

  private:
    int terminal_slot_ = -1;
};

}  // namespace host
