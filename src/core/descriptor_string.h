#pragma once
#include <string>
#include <string_view>

namespace core {

// One SEG-2 descriptor string: exactly the bytes of its own entry, read as
// text up to its first zero byte. The buffer is kept and reused.
struct DescriptorString {
    std::string bytes;

    std::string_view text() const {
        std::string_view all(bytes);
        std::size_t end = all.find('\0');
        return end == std::string_view::npos ? all : all.substr(0, end);
    }
    void assign(std::string_view value) { bytes.assign(value.data(), value.size()); }
};

}  // namespace core
