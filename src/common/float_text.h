#pragma once
// A 32-bit float as the shortest decimal that reads back as the same float
// (0.52f is 0.52, not 0.5199999809265137), handed over as the double of that
// decimal so the JSON writer prints exactly it. Non-finite values stay NaN
// or infinite (the writer prints null).
namespace tarnel {

double shortest_f32(float value);

}  // namespace tarnel
