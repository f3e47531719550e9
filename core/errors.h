#pragma once

#include <stdexcept>
#include <string>

namespace larkspire {

// Input that names nothing usable; what() is the message meant for the user.
class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace larkspire
