#pragma once

#include <QString>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

// One image made by the text-to-image service. Shared between the result
// pager, the preview and the tracing screen (selection travels in isSelected).
class ArtGeneratorModel {
public:
    // From the data of a service answer: imageUrl is the text of its "url",
    // absent when "url" is missing, null or not text.
    explicit ArtGeneratorModel(const nlohmann::json& data);

    std::optional<QString> imageUrl;
    bool isSelected = false;
};

using ArtGeneratorModelPtr = std::shared_ptr<ArtGeneratorModel>;
