/*
 * Ties aubio's objects to unique_ptr types that free them through aubio's matching functions, so
 * an object held this way must not also be freed by hand.
 */
#pragma once

#include <aubio/aubio.h>

#include <memory>

namespace halvestra::learn
{
    /** aubio's objects, each deleted by its own function. */
    template <auto deleteObject>
    struct AubioDeleter
    {
        /* unique_ptr skips this call for null. */
        template <typename Object>
        void operator() (Object* object) const
        {
            deleteObject (object);
        }
    };

    using AubioOnset = std::unique_ptr<aubio_onset_t, AubioDeleter<del_aubio_onset>>;
    using AubioFft = std::unique_ptr<aubio_fft_t, AubioDeleter<del_aubio_fft>>;
    using AubioVector = std::unique_ptr<fvec_t, AubioDeleter<del_fvec>>;
    using AubioSpectrum = std::unique_ptr<cvec_t, AubioDeleter<del_cvec>>;
}
