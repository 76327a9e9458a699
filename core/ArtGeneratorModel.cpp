/*
 * Builds one generated image from a service answer, keeping only a text "url".
 */
#include "core/ArtGeneratorModel.h"

ArtGeneratorModel::ArtGeneratorModel(const nlohmann::json& data)
{
    if (!data.is_object())
        return;
    const auto url = data.find("url");
    if (url != data.end() && url->is_string())
        imageUrl = QString::fromStdString(url->get<std::string>());
}
