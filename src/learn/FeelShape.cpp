/*
 * Gives each shape a fixed lower-case word, noShift reading "none", and an empty string for a
 * value outside the enum.
 */
#include "FeelShape.h"

namespace halvestra::learn
{
    const char* nameOf (FeelShape shape)
    {
        switch (shape)
        {
            case FeelShape::noShift:
                return "none";
            case FeelShape::constant:
                return "constant";
            case FeelShape::line:
                return "line";
            case FeelShape::curve:
                return "curve";
        }

        return "";
    }
}
