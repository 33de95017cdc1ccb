#pragma once

namespace halvestra::learn
{
    /** The shapes of a note's curve the plug-in can express, simplest first. */
    enum class FeelShape
    {
        noShift,  // every delay 0
        constant, // three equal delays
        line,     // from one breakpoint to another, level beyond them
        curve     // all three breakpoints
    };

    const char* nameOf (FeelShape shape);

    /** Each shape, simplest first. */
    constexpr FeelShape allShapes[] = { FeelShape::noShift, FeelShape::constant, FeelShape::line, FeelShape::curve };
}
