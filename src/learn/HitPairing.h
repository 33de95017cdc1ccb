#pragma once

#include "Hit.h"

#include <cstdint>
#include <map>
#include <vector>

namespace halvestra::learn
{
    /** How far from its line or counterpart, in a share of the step there, a hit may lie and still
        be paired safely. */
    constexpr double farShareOfStep = 0.3;

    namespace pairing
    {
        /** Of the hits that share a line or counterpart, keeps the loudest (a flam's or a drag's main
            stroke, not its grace notes), and of equally loud ones the one nearest where it belongs. */
        template <typename KeyOf, typename DistanceOf>
        void leaveOutDoubles (std::vector<Hit>& hits, const std::vector<size_t>& indices, KeyOf keyOf,
                              DistanceOf distanceOf)
        {
            std::map<int64_t, size_t> kept;

            for (const auto i : indices)
            {
                if (hits[i].leftOut != LeftOut::no)
                    continue;

                const auto [existing, inserted] = kept.emplace (keyOf (i), i);

                if (inserted)
                    continue;

                const auto& other = hits[existing->second];
                const auto isBetter = hits[i].velocity != other.velocity
                    ? hits[i].velocity > other.velocity
                    : distanceOf (i) < distanceOf (existing->second);

                if (isBetter)
                {
                    hits[existing->second].leftOut = LeftOut::doubled;
                    existing->second = i;
                }
                else
                {
                    hits[i].leftOut = LeftOut::doubled;
                }
            }
        }
    }
}
