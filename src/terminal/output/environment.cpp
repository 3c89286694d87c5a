#include "terminal/output/environment.h"

namespace qx::output {

Human Environment::HumanReadable(TimeFormatter formatTime) const {
  return Human::Labelled({{"ID", ID},
                          {"Name", Name},
                          {"Content version", ContentVersion},
                          {"Created", formatTime(CreatedAt)},
                          {"Updated", formatTime(UpdatedAt)}});
}

void EnvironmentSecret::ConcealValue() {
  if (Concealed) Value = "[use --reveal to reveal]";
}

Human EnvironmentSecret::HumanReadable(TimeFormatter) const {
  return Human::Labelled({{"Name", Name}, {"Value", Value}, {"Concealed", Concealed}});
}

}  // namespace qx::output
