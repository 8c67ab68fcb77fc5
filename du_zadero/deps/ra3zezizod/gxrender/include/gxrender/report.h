// The engine's message reporter: every message carries its own prefix in the
// format; file and line are not printed. Without a callback the text goes to
// standard output with a newline.
#pragma once

namespace gxrender {

using LogCallback = void (*)(const char* text);

void gx3d_set_log_callback(LogCallback callback);
// Hands a finished text to the callback, else prints it with a newline.
void gx3d_report_text(const char* text);
void gx3d_report_error(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace gxrender

#define GX3D_REPORT(...) ::gxrender::gx3d_report_error(__FILE__, __LINE__, __VA_ARGS__)
