// The test drivers' screen text: "Courier New" at 12 points, or another font
// in its place scaled to that size.
#pragma once

#include <memory>

class Text2D;

std::unique_ptr<Text2D> makeTestDriverText();
