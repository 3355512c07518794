#include <cstdio>

#include "velk/proto/product.hpp"

int main() {
  std::printf("%s %.*s\n", "velk-desktop", static_cast<int>(velk::proto::product::VERSION.size()),
              velk::proto::product::VERSION.data());
  return 0;
}
